import { titledPage } from '@/components/TitledPage';

export default titledPage('站点审批');
