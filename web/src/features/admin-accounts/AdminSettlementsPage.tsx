import { titledPage } from '@/components/TitledPage';

export default titledPage('结算审核');
