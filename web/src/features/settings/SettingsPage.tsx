import { titledPage } from '@/components/TitledPage';

export default titledPage('设置');
